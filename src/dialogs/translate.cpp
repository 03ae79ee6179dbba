/*
 * Walks a widget tree from the top and replaces captions, list rows and item texts by what TranGet
 * returns for them. TranComponent handles one control through TranslateOwn, then calls itself for
 * the children unless told that they are already done.
 */
#include "dialogs/translate.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Group.H>

#include <string>
#include <vector>

#include "dialogs/controls.h"
#include "foundation/errors.h"
#include "foundation/translator.h"

namespace kiv {

namespace {
// Keeps order and count, so an item index taken before the translation still names the same item
// after it.
std::vector<std::string> Translated(const std::vector<std::string>& items) {
    std::vector<std::string> result;
    result.reserve(items.size());
    for (const std::string& item : items) result.push_back(TranGet(item));
    return result;
}

void TranslateCaption(Fl_Widget& widget) {
    if (widget.label() != nullptr) SetCaption(widget, TranGet(Caption(widget)));
}

void TranslateBrowser(Fl_Browser& list) {
    const int selected = list.value();
    // Fl_Browser numbers its rows from 1, and a selection of 0 means none.
    for (int row = 1; row <= list.size(); ++row) {
        if (const char* text = list.text(row)) list.text(row, TranGet(text).c_str());
    }
    list.value(selected);
}

// Translates the component's own texts; false when its children are its items, already done.
bool TranslateOwn(Fl_Widget& component) {
    if (auto* radioGroup = dynamic_cast<TRadioGroup*>(&component)) {
        TranslateCaption(*radioGroup);
        // The index is read before SetItems replaces the items and set again afterwards, so the
        // choice survives.
        const int32_t index = radioGroup->ItemIndex();
        radioGroup->SetItems(Translated(radioGroup->Items()));
        radioGroup->SetItemIndex(index);
        return false;
    }
    if (auto* combo = dynamic_cast<TComboBox*>(&component)) {
        TranslateCaption(*combo);
        const int32_t index = combo->ItemIndex();
        combo->SetItems(Translated(combo->Items()));
        combo->SetItemIndex(index);
        return true;
    }
    TranslateCaption(component);
    if (auto* list = dynamic_cast<Fl_Browser*>(&component)) TranslateBrowser(*list);
    return true;
}
}  // namespace

void TranComponent(Fl_Widget& component) {
    // Each level has its own handler, so a child that fails does not keep its siblings from being
    // translated.
    try {
        if (!TranslateOwn(component)) return;
        Fl_Group* group = component.as_group();
        if (group == nullptr) return;
        for (int i = 0; i < group->children(); ++i) TranComponent(*group->child(i));
    } catch (...) {
        ErrorBox(GetExceptMsg());
    }
}

}  // namespace kiv
