// The tap protocol shared by the main menu and the destination screen: a
// full screen of buttons answered by one tap.
#pragma once

#include "button.h"

// The buttons of one screen; released on every way out, exceptions too.
class ScreenButtons {
 public:
  ScreenButtons() { button_list_init(list_); }
  ~ScreenButtons() { button_list_free(list_); }
  ScreenButtons(const ScreenButtons&) = delete;
  ScreenButtons& operator=(const ScreenButtons&) = delete;

  // Puts a new button in front of the list; label2 may be null.
  void add(int id, const char* label1, const char* label2, int x0, int y0, int x1, int y1);
  const ButtonList& list() const { return list_; }

 private:
  ButtonList list_;
};

// Waits for a press and for the touch to end, clears the screen to black and
// returns the id of the button tapped. A tap beside every button leaves the
// screen black and waits again: the buttons still answer at their places.
int wait_for_button(const ButtonList& list);
