#include "Fb.h"

#include <ibase.h>

#include "Win1252.h"

namespace db::fb {

Firebird::IMaster* master() {
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status() {
    m_status->dispose();
}

Error toError(Firebird::IStatus* status) {
    std::vector<long> codes;
    long system = 0;  // the operating system's own error number, when the engine passes one on
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        switch (*v) {
            case isc_arg_gds:
                codes.push_back(static_cast<long>(v[1]));
                v += 2;
                break;
            case isc_arg_cstring:
                v += 3;
                break;
            case isc_arg_unix:
            case isc_arg_win32:
                if (system == 0) system = static_cast<long>(v[1]);
                v += 2;
                break;
            default:
                v += 2;
                break;
        }
    }
    char buffer[4096];
    const unsigned n = master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    QString text = fromWin1252(buffer, static_cast<int>(n)).trimmed();
    if (text.isEmpty()) text = QStringLiteral("Errore del database");
    return Error(text, std::move(codes), system);
}

Error toError(const Firebird::FbException& e) {
    return toError(e.getStatus());
}

}  // namespace db::fb
