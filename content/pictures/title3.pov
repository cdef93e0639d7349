// Title picture 3 (chunk 3): eight spheres of eight materials, one for each
// scene, in an arc on a dark mirror, and the words IN EIGHT SCENES.
#include "lumorix.inc"

LxCamera(<0, 3.0, -8.5>, <0, 0.9, 0>, 44)

LxAreaLight(<-5, 9, -7>, rgb 1.1, 1.2, 3)
light_source { <6, 4, -6> color rgb <0.3, 0.3, 0.4> shadowless }

sky_sphere { pigment { gradient y color_map { [0 rgb <0.2, 0.35, 0.5>] [0.3 rgb <0.02, 0.05, 0.1>] } } }

plane {
  y, 0
  texture { pigment { rgb <0.02, 0.03, 0.05> } finish { ambient 0 diffuse 0.3 reflection { 0.55 } } }
}

#declare Textures = array[8] {
  texture { LxChrome },
  texture { LxGold },
  texture { pigment { rgbf <0.9, 0.97, 1, 0.95> } finish { LxGlassFinish } },
  texture { pigment { checker rgb <0.9, 0.1, 0.1> rgb 1 scale 0.3 } finish { diffuse 0.7 specular 0.6 roughness 0.01 } },
  texture { pigment { marble turbulence 0.9 color_map { [0 rgb 0.95] [0.8 rgb <0.6, 0.62, 0.7>] [1 rgb 0.2] } scale 0.5 } finish { diffuse 0.7 specular 0.5 reflection 0.1 } },
  texture { pigment { rgb <0.1, 0.35, 0.9> } finish { diffuse 0.5 specular 0.8 roughness 0.004 reflection { 0.25 } } },
  texture { pigment { rgb <0.85, 0.45, 0.3> } finish { ambient 0 diffuse 0.4 reflection { 0.45 metallic } specular 0.7 roughness 0.01 } },
  texture { pigment { gradient y color_map { [0 rgb <0.85, 0.6, 0.35>] [0.5 rgb <0.6, 0.35, 0.2>] [1 rgb <0.85, 0.6, 0.35>] } scale 0.3 } finish { diffuse 0.8 } }
}

#for (I, 0, 7, 1)
  #declare A = -49 + I * 14;
  sphere {
    <0, 0.55, 0>, 0.55
    texture { Textures[I] }
    #if (I = 2) interior { LxGlassInterior } #end
    translate <0, 0, -3.6>
    rotate y * A
    translate z * 3.0
  }
#end

#declare Words = text { ttf LxFont "IN EIGHT SCENES" 0.15, 0 }
#declare Lo = min_extent(Words);
#declare Hi = max_extent(Words);
object {
  Words
  translate <-(Lo.x + Hi.x) / 2, 0, 0>
  scale 0.6
  translate <0, 2.4, 3.2>
  texture { pigment { rgb <0.8, 0.9, 1.0> } finish { ambient 0.6 diffuse 0.4 } }
}
