/*
 * Builds the two schemes by value; the dark one starts from the struct's light defaults, so button
 * text and menu colours stay shared.
 */
#include "control/colours.h"

ControlColours ctl_light_colours() { return ControlColours{}; }

ControlColours ctl_dark_colours() {
  ControlColours c;
  c.message_text = W32_RGB(179, 162, 137);
  c.chrome = W32_RGB(48, 80, 101);
  c.solid_background[0] = 48, c.solid_background[1] = 80, c.solid_background[2] = 101;
  c.gradient_first[0] = 0, c.gradient_first[1] = 17, c.gradient_first[2] = 50;
  c.gradient_second[0] = 48, c.gradient_second[1] = 80, c.gradient_second[2] = 101;
  return c;
}
