// Runs a routine's body as an export runs its work: at the top of a frame base.
#pragma once

#include <string>

#include "foundation/errors.h"

namespace kiv_test {

// The message of the error that reached the top, or "none".
template <class Body>
std::string Failure(Body&& body) {
    const kiv::ExportBase base;
    try {
        kiv::Monitored("Test.Routine", body);
    } catch (const kiv::EMon& e) {
        return e.what();
    }
    return "none";
}

template <class Body>
bool Fails(Body&& body) {
    return Failure(std::forward<Body>(body)) != "none";
}

}  // namespace kiv_test
