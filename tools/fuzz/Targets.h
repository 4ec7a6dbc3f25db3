#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "Random.h"

namespace fuzz {

// What one input did to a reader. Read and Refused are the accepted outcomes; Finding is any
// other exception (a crash, a hang or a blown allocation never returns at all).
struct Outcome {
    enum class Kind { Read, Refused, Finding };
    Kind kind = Kind::Read;
    QString detail;  // the exception's text for a finding
};

class Target {
  public:
    virtual ~Target() = default;
    virtual QString name() const = 0;
    virtual QString extension() const = 0;  // of the files it reads, without the dot
    // The largest input made by mutation: the inputs the readers must survive.
    virtual qsizetype maxSize() const = 0;
    virtual Outcome run(const QByteArray& input) = 0;
    // A new input from a parent of the pool; empty when the mutation does not apply (the
    // driver then falls back to byte mutations).
    virtual QByteArray mutate(Random& random, const QByteArray& parent,
                              const QList<QByteArray>& pool) = 0;
    // Whether an input may be run at all (the .rep target keeps out a class left for later).
    virtual bool admits(const QByteArray&) const { return true; }
};

// "xls", "xlsx", "ods", "rep", "cfb" (the .xls files' container alone); nullptr for another name. Sheet targets write their input into
// workDir, where Workbook::open reads it as a user's file.
std::unique_ptr<Target> makeTarget(const QString& name, const QString& workDir);

}  // namespace fuzz
