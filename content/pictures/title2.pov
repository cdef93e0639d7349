// Title picture 2 (chunk 2): the show's name in golden letters over a mirror
// checkerboard, between chrome and glass spheres, under an evening sky.
#include "lumorix.inc"

LxCamera(<0, 2.4, -9>, <0, 1.0, 0>, 48)

LxAreaLight(<-6, 10, -8>, rgb 1.1, 1.5, 3)
light_source { <8, 3, -4> color rgb <0.35, 0.25, 0.35> shadowless }

sky_sphere {
  pigment {
    gradient y
    color_map { [0 rgb <0.95, 0.55, 0.3>] [0.1 rgb <0.7, 0.3, 0.45>] [0.3 rgb <0.15, 0.1, 0.35>] [0.7 rgb <0.02, 0.02, 0.1>] }
  }
}

// The squares blend into one colour as they recede, before they are smaller
// than a pixel: a far floor of checkers finer than the pixels would shimmer.
#declare Squares = pigment { checker rgb <0.9, 0.88, 0.85> rgb <0.1, 0.08, 0.2> scale 1.2 / 15 }
plane {
  y, 0
  texture {
    pigment { cylindrical pigment_map { [0 rgb <0.85, 0.62, 0.52>] [0.6 Squares] [1 Squares] } scale 15 }
    finish { ambient 0 diffuse 0.7 reflection { 0.3 } }
  }
}

#declare Name = text { ttf LxFont "LUMORIX" 0.6, 0 }
#declare Lo = min_extent(Name);
#declare Hi = max_extent(Name);
object {
  Name
  translate <-(Lo.x + Hi.x) / 2, 0, 0>
  scale <1.15, 1.5, 1.0>
  translate <0, 0.35, 0>
  // Gold that shines more than it mirrors: a mirror-gold face would show the
  // checkerboard's stripes and lose the letters in them.
  texture { LxWordGold }
}

sphere { <-4.6, 0.7, 1.5>, 0.7 texture { LxChrome } }
sphere { <4.6, 0.7, 1.5>, 0.7 texture { LxChrome } }
sphere {
  <-2.6, 0.45, -1.6>, 0.45
  texture { pigment { rgbf <0.9, 0.95, 1, 0.95> } finish { LxGlassFinish } }
  interior { LxGlassInterior }
}
sphere {
  <2.6, 0.45, -1.6>, 0.45
  texture { pigment { rgbf <1, 0.9, 0.9, 0.95> } finish { LxGlassFinish } }
  interior { LxGlassInterior }
}
