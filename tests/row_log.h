// Every row of a screen as the cursor leaves it, so that a test can read
// output that has scrolled out of the window long ago.
#pragma once

#include <string>
#include <vector>

#include "terminal/screen.h"

namespace wordkit::testing {

class RowLog : public ScreenObserver {
 public:
  explicit RowLog(Screen& screen) : screen_(screen) { screen.SetObserver(this); }
  ~RowLog() override { screen_.SetObserver(nullptr); }

  void RowLeft(int row) override { rows.push_back(screen_.RowText(row)); }

  // The rows left so far and the cursor's row as it stands.
  std::vector<std::string> All() const {
    std::vector<std::string> all = rows;
    all.push_back(screen_.RowText(screen_.CursorRow()));
    return all;
  }

  std::vector<std::string> rows;

 private:
  Screen& screen_;
};

}  // namespace wordkit::testing
