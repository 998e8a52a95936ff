// The orbit scene: a planet, a moon on a circle, a rising camera.
// The animation values come from ORBIT.VAR, written for each frame.
#include "ORBIT.VAR"

camera {
  location <0, CameraHeight, -9>
  look_at <0, 0, 0>
}

light_source { <-20, 30, -25> color rgb <1, 1, 1> }

background { color rgb <0.02, 0.02, 0.06> }

sphere {
  <0, 0, 0>, 1.6
  pigment { color rgb <0.2, 0.45, 0.9> }
  finish { phong 0.4 }
}

sphere {
  <3.2, 0, 0>, 0.45
  pigment { color rgb <0.85, 0.85, 0.8> }
  finish { ambient MoonGlow * 0.6 diffuse 0.7 }
  rotate <0, MoonAngle, 0>
}
