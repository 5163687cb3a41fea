#include "controls/uQelDialogs.h"

#include <QApplication>
#include <QWidget>

#include "platform/Dialogs.h"

TQelCommDialog::TQelCommDialog(QObject* parent) : QObject(parent) {}

QStringList TQelCommDialog::ConvertFilter(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        const QString patterns =
            parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        if (patterns.trimmed().isEmpty()) continue;
        // Qt reads the patterns from the last parentheses, so a description that already shows
        // them is kept as it is.
        if (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            out << desc;
        else
            out << (desc.isEmpty() ? patterns : desc) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

bool TQelCommDialog::Run(bool save) {
    Files.clear();
    platform::FileDialogRequest r;
    // A modal window in front is the owner; otherwise the active window. The dialog centres on it.
    r.parent =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    r.title = Title;
    r.filters = ConvertFilter(Filter);
    r.filterIndex =
        r.filters.isEmpty() ? 0 : std::clamp(FilterIndex - 1, 0, static_cast<int>(r.filters.size()) - 1);
    r.initialFolder = InitialDir;
    // A name that ends like a folder is no name: the field starts empty.
    if (!FileName.isEmpty() && !FileName.endsWith(QLatin1Char('\\')) &&
        !FileName.endsWith(QLatin1Char('/')) && !FileName.endsWith(QLatin1Char(':')))
        r.fileName = FileName;
    r.defaultSuffix = DefaultExt.startsWith(QLatin1Char('.')) ? DefaultExt.mid(1) : DefaultExt;
    r.confirmOverwrite = save && (Options & ofOverwritePrompt);
    platform::IFileDialog& dialogs = platform::FileDialogs();
    const bool ok = save ? dialogs.GetSaveFileName(r) : dialogs.GetOpenFileName(r);
    if (!ok) return false;
    FileName = r.fileName;
    Files << r.fileName;
    FilterIndex = r.filterIndex + 1;
    return true;
}
