/*{
    "DESCRIPTION": "Colour bands that drift with time",
    "INPUTS": [
        { "NAME": "rate", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 4.0 },
        { "NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.6, 0.2, 1.0] }
    ]
}*/
void main() {
    vec2 uv = isf_FragNormCoord;
    float wave = 0.5 + 0.5 * sin(6.2831853 * (uv.x + TIME * rate));
    gl_FragColor = vec4(tint.rgb * vec3(uv.x, uv.y, wave), 1.0);
}
