#pragma once

// Internal to the database layer: the engine's client interface and its error conversion.
// Nothing outside src/platform/db includes this header.

#include <firebird/Interface.h>

#include "Connection.h"
#include "Error.h"

namespace db::fb {

Firebird::IMaster* master();

// A status object for one call into the engine; a failing call throws FbException.
class Status {
  public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &m_wrapper; }

  private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// The engine's failure as this layer's error, with the engine's own text.
Error toError(const Firebird::FbException& e);
Error toError(Firebird::IStatus* status);

// Runs f and turns an engine failure into db::Error.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw toError(e);
    }
}

// guarded, for a call on one connection's attachment: a failure that says the attachment is
// gone lets the connection drop its dead handles first, so that the next statement attaches
// anew (see Connection::noteFailure).
template <typename F>
auto guardedOn(Connection* connection, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        const Error error = toError(e);
        if (connection) connection->noteFailure(error);
        throw error;
    }
}

}  // namespace db::fb
