// The closing picture (chunk 10). The credits roll over its middle, lines 41 to
// 159, which the studio makes black: the picture lives above and below that
// window, THE END in golden letters at the top and a row of chrome and golden
// spheres on a checkerboard at the bottom, whole below line 160. Entries 0-31
// of its palette are the font colours.
#include "lumorix.inc"

// A camera for the whole screen; only the top fifth and the bottom fifth show.
LxCamera(<0, 1.2, -9>, <0, 2.2, 0>, 56)

LxAreaLight(<-6, 10, -8>, rgb 1.1, 1.2, 3)
light_source { <8, 3, -6> color rgb <0.3, 0.3, 0.4> shadowless }

background { rgb 0 }

plane {
  y, 0
  texture {
    pigment { checker rgb <0.8, 0.8, 0.85> rgb <0.1, 0.1, 0.3> scale 0.8 }
    finish { ambient 0 diffuse 0.7 reflection { 0.3 } }
  }
}

#for (I, -7, 7, 1)
  sphere {
    <I * 0.62, 0.22, -4.4>, 0.22
    #if (mod(abs(I), 2) = 0) texture { LxChrome } #else texture { LxGold } #end
  }
#end

#declare Word = text { ttf LxFont "THE END" 0.4, 0 }
#declare Lo = min_extent(Word);
#declare Hi = max_extent(Word);
object {
  Word
  translate <-(Lo.x + Hi.x) / 2, 0, 0>
  scale 1.1
  translate <0, 4.55, 0>
  texture { LxWordGold }
}
