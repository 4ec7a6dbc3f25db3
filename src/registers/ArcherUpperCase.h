#pragma once

#include <QValidator>

namespace registers {

// Makes a line edit force upper case, as the archer windows' name, company and search edits do:
// whatever is typed or pasted stands in capitals, the way the federation writes its registers.
class UpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace registers
