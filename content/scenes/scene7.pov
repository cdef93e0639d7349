// Scene 7: a gear train.
// Three meshing gears of 16, 10 and 10 teeth turn by one tooth per loop, so that
// each is back where a tooth stood when the loop restarts. The big gear's
// sixteen lightening holes repeat with its teeth, and each small gear is set
// on its place round the big one with the phase at which its teeth fall into
// the big gear's gaps.
#include "lumorix.inc"

LxCamera(<0.5, 0.6, -7.6>, <-0.2, -0.25, 0>, 40)

LxAreaLight(<-4, 6, -8>, rgb 1.2, 1.0, 3)
light_source { <6, -2, -5> color rgb <0.25, 0.3, 0.45> shadowless }

background { rgb <0.02, 0.02, 0.03> }

// a dark steel back plate with a brushed finish, so that the gears stand out
plane {
  z, 0.6
  texture {
    pigment { rgb <0.1, 0.11, 0.13> }
    normal { bumps 0.1 scale <2, 0.05, 0.05> }
    finish { ambient 0.02 diffuse 0.6 specular 0.3 roughness 0.05 reflection { 0.1 } }
  }
}

#declare Module = 0.16;   // tooth size: pitch radius = Module * teeth / 2

#macro Gear(Teeth, Tex)
  #local Rp = Module * Teeth / 2;
  union {
  difference {
    union {
      cylinder { <0, 0, -0.15>, <0, 0, 0.15>, Rp - Module * 0.6 }
      #for (T, 0, Teeth - 1, 1)
        intersection {
          box { <-Module * 0.62, 0, -0.15>, <Module * 0.62, Rp + Module * 0.9, 0.15> }
          cylinder { <0, 0, -0.2>, <0, 0, 0.2>, Rp + Module * 0.9 }
          rotate z * (360 * T / Teeth)
        }
      #end
    }
    cylinder { <0, 0, -0.3>, <0, 0, 0.3>, Module * 1.2 }
    // lightening holes, as many as there are teeth: a turn by one tooth
    // brings every hole to where its neighbour was
    #if (Teeth > 12)
      #for (S, 0, Teeth - 1, 1)
        cylinder { <0, Rp * 0.56, -0.3>, <0, Rp * 0.56, 0.3>, Rp * 0.1 rotate z * (360 / Teeth * (S + 0.5)) }
      #end
    #end
    texture { Tex }
  }
  cylinder { <0, 0, -0.25>, <0, 0, 0.6>, Module * 1.2 texture { LxChrome } }
  }
#end

#declare Brass = texture { pigment { rgb <1.0, 0.75, 0.3> } finish { ambient 0 diffuse 0.6 reflection { 0.25 metallic } specular 0.9 roughness 0.006 metallic brilliance 2 } }
#declare Copper = texture { pigment { rgb <0.95, 0.45, 0.25> } finish { ambient 0 diffuse 0.6 reflection { 0.25 metallic } specular 0.9 roughness 0.006 metallic brilliance 2 } }

#declare NA = 16;
#declare NB = 10;
#declare RA = Module * NA / 2;
#declare RB = Module * NB / 2;
#declare Step = LxPhase;   // one tooth of each gear per loop

#declare Hub = <-0.35, -0.35, 0>;
// The big gear turns clockwise by one tooth a loop. A small gear whose centre
// lies at angle Place from the big one's turns the other way, NA / NB as fast;
// its teeth mesh when a gap of its own faces each tooth of the big gear that
// points at it, which sets its phase for each place. (A gear's first tooth
// points up, at 90 degrees, before it is turned.)
#declare TurnA = -360 / NA * Step;
#macro Small(Place)
  #local Turn = Place + 90 + 180 / NB - NA / NB * (TurnA - Place + 90);
  object { Gear(NB, Copper) rotate z * Turn translate Hub + vrotate(<RA + RB, 0, 0>, z * Place) }
#end
object { Gear(NA, Brass) rotate z * TurnA translate Hub }
Small(40)
Small(215)
