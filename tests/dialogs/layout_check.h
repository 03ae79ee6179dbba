// What a user would see wrong in a shown form: captions cut off by their control's width, and
// controls of one group that overlap.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/controls.h"

namespace kiv_test {

inline bool Overlap(const Fl_Widget& a, const Fl_Widget& b) {
    return a.x() < b.x() + b.w() && b.x() < a.x() + a.w() && a.y() < b.y() + b.h() && b.y() < a.y() + a.h();
}

// The captions of every control inside the group.
inline std::vector<std::string> Captions(const Fl_Group& group) {
    std::vector<std::string> captions;
    for (int i = 0; i < group.children(); ++i) {
        const Fl_Widget& child = *group.child(i);
        captions.push_back(kiv::Caption(child));
        if (const auto* inner = dynamic_cast<const Fl_Group*>(&child)) {
            for (std::string& caption : Captions(*inner)) captions.push_back(std::move(caption));
        }
    }
    return captions;
}

// One line for each fault, naming the captions.
inline std::vector<std::string> LayoutFaults(const Fl_Group& group) {
    std::vector<std::string> faults;
    for (int i = 0; i < group.children(); ++i) {
        const Fl_Widget& child = *group.child(i);
        if (!child.visible()) continue;
        const std::string caption = kiv::Caption(child);
        const bool shown =
            dynamic_cast<const kiv::TLabel*>(&child) != nullptr || dynamic_cast<const Fl_Button*>(&child) != nullptr;
        if (shown && !caption.empty() && kiv::CaptionWidth(child) > child.w()) faults.push_back("cut: " + caption);
        for (int j = i + 1; j < group.children(); ++j) {
            const Fl_Widget& other = *group.child(j);
            if (other.visible() && Overlap(child, other))
                faults.push_back("overlap: " + caption + " / " + kiv::Caption(other));
        }
        if (const auto* inner = dynamic_cast<const Fl_Group*>(&child)) {
            for (std::string& fault : LayoutFaults(*inner)) faults.push_back(std::move(fault));
        }
    }
    return faults;
}

}  // namespace kiv_test
