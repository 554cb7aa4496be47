#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Tells the user one thing, as one line on stderr after the program's name.
// Every line the program writes for its user goes through here, so that a
// test can read what the user would read. Text that came from a page (an
// address, a file name, an engine's message) must be passed through
// OnOneLine first, so that a page cannot forge lines of its own.
void Report(std::string_view line);

// The same, but a line that was already reported once in this run is not
// written again: for a failure that every retry meets anew, such as a
// picture that stays damaged while its button is pressed again and again.
void ReportOnce(std::string_view line);

// Every line reported since the last ClearReports, without the program's
// name. ClearReports also forgets which lines ReportOnce has written. The
// headless backend's tests read these; the real program keeps them too, a
// few at a time, and drops the oldest.
const std::vector<std::string>& Reports();
void ClearReports();

}  // namespace fw
