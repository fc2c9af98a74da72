#version 330 compatibility
attribute vec3 position;
attribute vec2 surfacePosAttrib;
varying vec2 surfacePosition;
varying vec2 isf_FragNormCoord;
void main() {
    surfacePosition = surfacePosAttrib;
    isf_FragNormCoord = position.xy * 0.5 + 0.5;
    gl_Position = vec4(position, 1.0);
}
