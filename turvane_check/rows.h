// The checks of one table the gauge finds, on the reader's trace: each row
// as its tokens cut it, so that a value read otherwise than it looks, a row
// that breaks off or is lost, a key the gauge takes for a header, rows past
// the twelfth, the read limit's cut and bands out of order are each named
// at their place in the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "turvane_check/checker.h"
#include "turvane_check/reader.h"

namespace turvane_check {

// `text`: as the gauge read it; `header_at`: where table n's header lies in it.
std::vector<Warning> CheckRows(const std::string& text, int n, const Load& load, size_t header_at);

// A plain zero as written: "0", "0.0", "-0.00" and the like.
bool WrittenAsZero(const std::string& s);

}  // namespace turvane_check
