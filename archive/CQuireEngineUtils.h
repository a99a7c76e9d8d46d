#pragma once

#include "VInterfaceObject.h"
#include "VStringObjectList.h"

#include <QString>

namespace quire {

// Finds the file of the maker's data-engine library: a name given by the
// caller, else the one set here, else the library beside this program,
// else the path in the environment variable "QuireEngine". Nothing in the
// workbench loads the engine; the locator is kept for the maker's shared code.
class CQuireEngineUtils
{
public:
    explicit CQuireEngineUtils(const QString &engineFileName = QString());
    ~CQuireEngineUtils();
    CQuireEngineUtils(const CQuireEngineUtils &) = delete;
    CQuireEngineUtils &operator=(const CQuireEngineUtils &) = delete;

    // The engine file's full path; throws QuireException when it does not exist.
    QString getEngineFileName(const QString &name = QString()) const;

    VStringObjectList &items() { return m_items; }

private:
    QString m_engineFileName;
    IUnknown *m_engine = nullptr;
    VStringObjectList m_items;
};

} // namespace quire
