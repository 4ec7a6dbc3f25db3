#include "ErrorText.h"

#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"

namespace ui {

QString errorText(const std::exception& error) {
    if (const auto* refusal = dynamic_cast<const ds::UserError*>(&error)) return refusal->message();
    // the engine says it in English; the volunteer at the desk needs to know what to do
    if (const auto* failure = dynamic_cast<const db::Error*>(&error)) return failure->sentence();
    return QString::fromUtf8(error.what());
}

QString errorDetails(const std::exception& error) {
    if (const auto* refusal = dynamic_cast<const ds::UserError*>(&error)) return refusal->details();
    if (const auto* failure = dynamic_cast<const db::Error*>(&error)) return failure->details();
    return {};
}

}  // namespace ui
