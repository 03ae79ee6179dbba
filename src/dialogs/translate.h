// The translation of a shown form: the texts of a control and of every control inside it pass
// through the translation table.
#pragma once

#include <FL/Fl_Widget.H>

namespace kiv {

// Lists keep their selected row. Never raises: a failure is shown in an error box and ends the
// walk of that control.
void TranComponent(Fl_Widget& component);

}  // namespace kiv
