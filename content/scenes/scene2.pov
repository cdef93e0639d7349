// Scene 2: a glass object turning.
// A cut glass gem with sixteen facets round its crown and its pavilion turns
// on a golden stand by one facet (22.5 degrees) per loop, which its
// sixteenfold symmetry makes seamless.
// Coloured lamps behind it and the dark floor show what the glass does to
// light, and the backdrop stays quiet where the caption runs over it.
#include "lumorix.inc"

// Glass multiplies rays; stop following those that add little.
global_settings { max_trace_level 6 adc_bailout 0.02 }

LxCamera(<0, 2.5, -5.2>, <0, 1.25, 0>, 38)

LxAreaLight(<-4, 8, -6>, rgb 1.1, 1.2, 3)
light_source { <5, 4, -3> color rgb <0.35, 0.35, 0.45> shadowless }
light_source { <2, 6, 4> color rgb <0.5, 0.45, 0.4> shadowless }   // a rim light for the facets' glints

// a studio backdrop: warm low down, dark above, where the caption runs
sky_sphere {
  pigment {
    gradient y
    color_map { [0 rgb <0.5, 0.3, 0.3>] [0.03 rgb <0.22, 0.12, 0.24>] [0.1 rgb <0.05, 0.04, 0.12>] [0.5 rgb <0.02, 0.02, 0.05>] }
  }
}

// a dark glossy floor with large tiles that fade out before they get small
#declare Tiles = pigment { checker rgb <0.1, 0.08, 0.14> rgb <0.05, 0.04, 0.08> scale 1.2 / 12 }
plane {
  y, 0
  texture {
    pigment { cylindrical pigment_map { [0 rgb <0.08, 0.06, 0.11>] [0.5 Tiles] [1 Tiles] } scale 12 }
    finish { ambient 0 diffuse 0.6 reflection { 0.2 } specular 0.4 roughness 0.01 }
  }
}

// two softboxes out of view, for the facets to mirror
#for (S, -1, 1, 2)
  disc { <0, 0, 0>, z, 1.6 texture { pigment { rgb 1 } finish { emission 2.2 diffuse 0 } } no_shadow
         rotate x * 30 rotate y * (-S * 40) translate <S * 3.2, 4.5, -3.5> }
#end

// a row of glowing lamps far behind the glass
#declare Colours = array[5] { rgb <0.2, 0.6, 1.0>, rgb <1.0, 0.75, 0.2>, rgb <0.3, 0.95, 0.45>, rgb <1.0, 0.35, 0.45>,
                              rgb <0.7, 0.45, 1.0> }
#for (I, -5, 5, 1)
  sphere {
    <I * 0.9, 0.3 + 0.55 * mod(I + 5, 2), 3.2>, 0.28
    texture { pigment { color Colours[mod(I + 5, 5)] } finish { emission 0.55 diffuse 0.5 specular 0.6 roughness 0.01 } }
  }
#end

// the gem: a table, a crown of sixteen facets, a girdle and a pavilion of
// sixteen facets meeting in a point
#declare Facets = 16;
#declare Gem = intersection {
  plane { y, 0.42 }
  #for (K, 0, Facets - 1, 1)
    plane { <0, 0.62, -1>, 0.62 rotate y * (360 / Facets * (K + 0.5)) }   // crown
    plane { <0, -0.95, -1>, 0.58 rotate y * (360 / Facets * K) }         // pavilion
  #end
  cylinder { <0, -2, 0>, <0, 2, 0>, 0.99 }
}

union {
  object {
    Gem
    texture { pigment { rgbf <0.93, 0.97, 1.0, 0.95> } finish { LxGlassFinish } }
    interior { ior 1.75 }
  }
  rotate y * (360 / Facets * LxPhase)
  scale 1.35
  translate y * 1.5
}

// the turntable
union {
  cylinder { <0, 0, 0>, <0, 0.06, 0>, 0.55 }
  cylinder { <0, 0, 0>, <0, 0.38, 0>, 0.05 }
  sphere { <0, 0.38, 0>, 0.07 }
  texture { LxChrome }
}
