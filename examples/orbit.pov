// The orbit scene: a ringed planet, a moon on a circle, a rising camera.
// The animation values come from ORBIT.VAR, written for each frame:
// MoonAngle (degrees), CameraHeight (units) and MoonGlow (0 to 1).
#version 3.7;
#include "ORBIT.VAR"

global_settings { assumed_gamma 1.0 }

camera {
  location <0, CameraHeight, -9>
  look_at <0, -0.3, 0>
  angle 55
}

light_source { <-20, 18, -25> color rgb <1, 0.97, 0.9> }

// A dark sky with a sprinkling of stars.
sky_sphere {
  pigment {
    granite
    scale 0.015
    color_map {
      [0.00 color rgb <0.002, 0.002, 0.008>]
      [0.80 color rgb <0.002, 0.002, 0.008>]
      [0.86 color rgb <0.8, 0.8, 0.9>]
      [1.00 color rgb <0.9, 0.9, 1.0>]
    }
  }
}

// The planet: banded clouds of blue and teal.
sphere {
  <0, 0, 0>, 1.6
  pigment {
    gradient y
    turbulence 0.15
    scale 0.5
    color_map {
      [0.0 color rgb <0.10, 0.25, 0.65>]
      [0.4 color rgb <0.20, 0.50, 0.85>]
      [0.6 color rgb <0.15, 0.60, 0.70>]
      [1.0 color rgb <0.10, 0.25, 0.65>]
    }
  }
  finish { phong 0.3 diffuse 0.8 ambient 0.02 }
}

// A thin ring around the planet, tilted a little.
disc {
  <0, 0, 0>, y, 2.6, 2.0
  pigment {
    onion
    color_map {
      [0.0 color rgbt <0.85, 0.75, 0.55, 0.3>]
      [0.5 color rgbt <0.70, 0.60, 0.45, 0.6>]
      [1.0 color rgbt <0.85, 0.75, 0.55, 0.3>]
    }
    scale 0.15
  }
  finish { diffuse 0.8 ambient 0.02 }
  rotate <0, 0, 8>
}

// The moon's orbit is tilted against the ring, so that the moon passes
// above the planet on the far side.
#declare OrbitTilt = <-22, 0, 0>;

// The moon's path, drawn faintly.
torus {
  3.2, 0.012
  pigment { color rgb <0.35, 0.35, 0.45> }
  finish { ambient 0.3 diffuse 0.2 }
  rotate OrbitTilt
}

// The moon: it glows warmer and brighter as MoonGlow rises.
sphere {
  <3.2, 0, 0>, 0.45
  pigment { color rgb <0.85, 0.85, 0.8> }
  normal { granite 0.4 scale 0.2 }
  finish { ambient rgb <1, 0.75, 0.4> * MoonGlow diffuse 0.6 }
  rotate <0, MoonAngle, 0>
  rotate OrbitTilt
}
