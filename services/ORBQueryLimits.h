#pragma once

// A hostile or broken answer may list thousands of items. Each posted item
// becomes a popup, and a popup is a process of its own in a column of the
// screen corner that holds about five: a query posts at most this many
// notices, and the rest wait for the next query.
namespace ORBQueryLimits {

constexpr int MaxNoticesPerQuery = 5;

} // namespace ORBQueryLimits
