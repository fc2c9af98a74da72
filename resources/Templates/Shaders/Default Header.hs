#version 330 compatibility
#define [[PLATFORM]]
uniform float time;
uniform float timedelta;
uniform int frame;
uniform vec4 date;
uniform vec2 mouse;
uniform float mousedown;
uniform vec2 resolution;
uniform vec2 surfaceSize;
uniform sampler2D backbuffer;
varying vec2 surfacePosition;
varying vec2 isf_FragNormCoord;
#define TIME time
#define TIMEDELTA timedelta
#define FRAMEINDEX frame
#define DATE date
#define RENDERSIZE resolution
#define IMG_SIZE(img) vec2(textureSize(img, 0))
#define IMG_NORM_PIXEL(img, coord) texture2D(img, coord)
#define IMG_PIXEL(img, coord) texture2D(img, (coord) / IMG_SIZE(img))
#define IMG_THIS_NORM_PIXEL(img) texture2D(img, isf_FragNormCoord)
#define IMG_THIS_PIXEL(img) texture2D(img, isf_FragNormCoord)
