// The loading background (chunk 4), shown while a scene's frames are read and
// decoded: a quiet picture, a marble hall with the word LOADING, kept dim so
// that the screen rests between two scenes.
#include "lumorix.inc"

LxCamera(<0, 1.6, -7>, <0, 1.2, 0>, 46)

LxAreaLight(<-3, 7, -5>, rgb 0.8, 1.0, 3)
light_source { <4, 3, -6> color rgb <0.15, 0.15, 0.25> shadowless }

background { rgb <0.01, 0.01, 0.03> }

plane {
  y, 0
  texture {
    pigment { marble turbulence 0.6 color_map { [0 rgb <0.15, 0.15, 0.2>] [0.8 rgb <0.08, 0.08, 0.12>] [1 rgb <0.3, 0.3, 0.38>] } scale 1.5 }
    finish { ambient 0 diffuse 0.6 reflection { 0.25 } }
  }
}
plane { z, 4 texture { pigment { rgb <0.06, 0.07, 0.12> } finish { ambient 0 diffuse 0.6 } } }

#for (I, -3, 3, 1)
  cylinder { <I * 1.8, 0, 2.5>, <I * 1.8, 4, 2.5>, 0.25 texture { pigment { rgb <0.5, 0.48, 0.45> } finish { diffuse 0.6 specular 0.3 } } }
#end

#declare Word = text { ttf LxFont "LOADING" 0.3, 0 }
#declare Lo = min_extent(Word);
#declare Hi = max_extent(Word);
object {
  Word
  translate <-(Lo.x + Hi.x) / 2, 0, 0>
  scale 0.8
  translate <0, 0.9, 0>
  texture { LxWordGold }
}
#for (I, 0, 2, 1)
  sphere { <-0.5 + I * 0.5, 0.5, -0.2>, 0.1 texture { LxChrome } }
#end
