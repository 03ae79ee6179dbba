// The life of a generic dialog within one call: inside a monitoring frame the display is opened
// (or (4, 2) raised to the caller's frame, so that the caller finds it recorded after its own
// frame), the form is made and filled from the record, translated and shown; the record is read
// back only when the user pressed OK. The form is gone on return.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "dialogs/form_basic.h"
#include "dialogs/translate.h"
#include "foundation/errors.h"

namespace kiv {

// The first row whose value is the given one, or row 0.
inline int32_t FirstRowOf(std::span<const int32_t> values, int32_t value) {
    const auto row = std::find(values.begin(), values.end(), value);
    return row == values.end() ? 0 : static_cast<int32_t>(row - values.begin());
}

// Form(Data&) fills the controls; Form::ReadControls(Data&) reads them back.
template <class Form, class Data>
bool RunDialog(const char* name, Data& data) {
    return Monitored(name, [&] {
        const DialogSession session;
        Form form(data);
        TranComponent(form);
        if (form.ShowModal() != ModalResult::OK) return false;
        form.ReadControls(data);
        return true;
    });
}

}  // namespace kiv
