// Title picture 1 (chunk 1): the group's name.
// The opening fades in only palette entries 0-40, so the picture is made of 41
// colours: a deep blue night with the name in warm, bright gold, so that the
// letters stand out in brightness as well as in hue. Later entry 255 is faded to
// white, and every pixel drawn in it lights up: rendered with LxAccent declared,
// this file shows only that accent (white on black), the word PRESENTS; the
// studio gives those pixels entry 255, which stays black until it lights. So
// the word sits where the picture itself is black, on the dark mirror between
// the name and its reflection, and cannot be seen before it lights.
#include "lumorix.inc"

LxCamera(<0, 1.6, -8.5>, <0, 1.35, 0>, 50)

#ifdef (LxAccent)
  background { rgb 0 }
  #declare Word = text { ttf LxFont "PRESENTS" 0.1, 0 }
  #declare Lo = min_extent(Word);
  #declare Hi = max_extent(Word);
  object {
    Word
    pigment { rgb 1 } finish { ambient 1 diffuse 0 }
    translate <-(Lo.x + Hi.x) / 2, 0, 0> scale 0.42 translate <0, 0.55, -1.5>
  }
#else
  LxAreaLight(<-5, 8, -8>, rgb 1.0, 1.0, 3)
  light_source { <6, 2, -6> color rgb <0.2, 0.3, 0.5> shadowless }
  // black at the horizon, deep blue above
  sky_sphere { pigment { gradient y color_map { [0 rgb 0] [0.17 rgb 0] [0.32 rgb <0.03, 0.06, 0.16>] [0.6 rgb <0.07, 0.12, 0.3>] } } }
  // a black mirror: it shows the name and the night, nothing of its own
  plane { y, 0 texture { pigment { rgb 0 } finish { ambient 0 diffuse 0 reflection { 0.3 } } } }
  #declare Name = text { ttf LxFont "CORVANTHELIX" 0.4, 0 }
  #declare Lo = min_extent(Name);
  #declare Hi = max_extent(Name);
  object {
    Name
    translate <-(Lo.x + Hi.x) / 2, 0, 0>
    scale 0.8
    rotate x * -8
    translate <0, 1.25, 0>
    texture {
      pigment { rgb <1.0, 0.74, 0.3> }
      finish { emission 0.32 diffuse 0.8 reflection { 0.08 } specular 0.7 roughness 0.01 }
    }
  }
  // a row of chrome beads above the name
  #for (I, 0, 15, 1)
    sphere { <-5.2 + I * 0.6933, 2.55, 0.3>, 0.12 texture { LxChrome } }
  #end
#end
