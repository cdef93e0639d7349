// Scene 5: a pendulum, Newton's cradle.
// Five chrome balls hang from a brass frame; the outer balls swing out and back
// in turn, half a loop each, so the cycle closes on itself. A loop is one
// period of the pendulum, 0.43 s, as a desk cradle's short strings give it,
// and the swing is a small one that stays well inside the frame.
#include "lumorix.inc"

LxCamera(<1.5, 2.3, -7.0>, <0.05, 1.25, 0>, 41)

LxAreaLight(<-3, 8, -4>, rgb 1.1, 1.0, 3)
light_source { <5, 4, -5> color rgb <0.25, 0.25, 0.3> shadowless }

background { rgb <0.03, 0.03, 0.04> }
// a softbox above, out of view, for the chrome to mirror
disc { <0, 6, -2.5>, <0, -1, 0.4>, 2.5 texture { pigment { rgb 1 } finish { emission 0.9 diffuse 0 } } no_shadow }

// a walnut desk, dark under the caption's rows
plane {
  y, 0
  texture {
    pigment { wood turbulence 0.08 color_map { [0 rgb <0.34, 0.16, 0.06>] [0.7 rgb <0.22, 0.1, 0.035>] [1 rgb <0.38, 0.19, 0.075>] } scale 0.3 rotate y * 90 }
    finish { ambient 0.02 diffuse 0.7 specular 0.3 reflection { 0.1 } }
  }
}

#declare Brass = texture { pigment { rgb <0.85, 0.65, 0.3> } finish { ambient 0 diffuse 0.4 reflection { 0.35 metallic } specular 0.6 roughness 0.01 } }
#declare Top = 2.6;
#declare Len = 1.8;
#declare R = 0.3;
#declare Spread = 11;   // degrees

// the frame
union {
  #for (S, -1, 1, 2)
    cylinder { <-2.15, Top, S * 0.6>, <2.15, Top, S * 0.6>, 0.04 }
    cylinder { <-2.15, 0, S * 0.6>, <-2.15, Top, S * 0.6>, 0.05 }
    cylinder { <2.15, 0, S * 0.6>, <2.15, Top, S * 0.6>, 0.05 }
    sphere { <-2.15, Top, S * 0.6>, 0.06 }
    sphere { <2.15, Top, S * 0.6>, 0.06 }
  #end
  box { <-2.4, 0, -0.8>, <2.4, 0.08, 0.8> }
  texture { Brass }
}

// swing angle of the rightmost (Side = 1) and leftmost (Side = -1) balls;
// the loop starts with the right ball at the top of its swing, where it is
// slowest, so that the join of frame 30 and frame 1 is a small step
#declare Swung = mod(LxPhase + 0.25, 1);
#macro Swing(Side)
  #local T = (Side > 0 ? Swung : Swung - 0.5);
  #local A = ((T >= 0 & T <= 0.5) ? Spread * sin(2 * pi * T) : 0);
  (Side * A)
#end

#for (I, -2, 2, 1)
  #declare Angle = (I = 2 ? Swing(1) : (I = -2 ? Swing(-1) : 0));
  union {
    sphere { <0, Top - Len, 0>, R texture { LxChrome } }
    cylinder { <0, Top - Len + R, 0>, <0, Top, -0.6>, 0.016 }
    cylinder { <0, Top - Len + R, 0>, <0, Top, 0.6>, 0.016 }
    texture { pigment { rgb 0.8 } finish { ambient 0.1 diffuse 0.6 } }
    translate y * -Top
    rotate z * Angle
    translate <I * 2 * R, Top, 0>
  }
#end
