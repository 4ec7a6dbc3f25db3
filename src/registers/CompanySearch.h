#pragma once

#include <QString>

#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"

class TData;

// The two ways the company list searches and orders, in the order of its radio group.
enum class CompanySearchMode {
    Code,  // "Codice": codes that start with the text, as typed (the edit forces upper case)
    Name,  // "Denominazione": names that start with the text, the letters a to z in any case
};

// The company list's records: its own read-committed transaction trCompagnie and the read-only
// query qCompagnie over COMPAGNIE, searched by code or by name. The text always travels as a
// parameter, so quotes and anything pasted are searched for as they stand.
class CompanySearch {
  public:
    explicit CompanySearch(TData& data);
    CompanySearch(const CompanySearch&) = delete;
    CompanySearch& operator=(const CompanySearch&) = delete;

    // Lists the companies whose code or name starts with text, ordered by that column; a text
    // blank after trimming lists them all. The text is otherwise taken as typed, untrimmed.
    void ApplySearch(CompanySearchMode mode, const QString& text);

    // The case rule of the search edit: upper case in code mode, as typed in name mode.
    static bool forcesUpperCase(CompanySearchMode mode) { return mode == CompanySearchMode::Code; }
    static QString typed(CompanySearchMode mode, const QString& text);

    // CO_SIGLA of the current row; empty when the list shows none.
    QString currentCode() const;

    // Closes the query and rolls the transaction back: the list never writes.
    void close();

    db::Transaction trCompagnie;
    ds::Dataset qCompagnie;
};
