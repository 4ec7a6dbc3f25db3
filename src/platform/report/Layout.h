#pragma once

#include "platform/report/Prepared.h"
#include "platform/report/ReportData.h"
#include "platform/report/Template.h"

namespace report {

// Checks every expression of the template against the data, then lays the report out:
// report title, page header on every page, groups with their headers and footers, the data
// band row by row (across label columns where the page has them), summary and page footer.
// A second pass runs when the template prints the page total, so that every page knows it.
// Throws ReportError naming the template and the object at fault.
PreparedReport prepare(const Template& report, ReportData& data);

// An object's look as an item to draw, at its place in its band, its text as written.
PreparedItem itemFor(const ReportObject& object);

// The same names the layout offers an expression: for checks before any data exists.
void checkTemplate(const Template& report, const ReportData& data);

}  // namespace report
