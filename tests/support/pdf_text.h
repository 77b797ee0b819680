#pragma once

// The text of a PDF as a reader extracts it, with poppler's pdftotext (Debian poppler-utils,
// installed by scripts/install-deps.sh); tests that need it are skipped where it is missing.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace test {

inline constexpr const char* kNoPdfText
    = "pdftotext is missing (Debian poppler-utils; scripts/install-deps.sh installs it)";

inline bool havePdfText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text with the page's layout kept, so that a table row stays one line; each page ends with
// a form feed. Empty when pdftotext fails.
inline QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
            QStringLiteral("-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int pageCount(const QString& text)
{
    return static_cast<int>(text.count(QLatin1Char('\f')));
}

// The neighbourhood of one task in a worksheet's text: after the heading that starts with
// `heading` and before the next task, the first nine entries (numbers, or "–" for a cell without
// one) and the notes below cells ("aus (6, 0)", "außerhalb"), each in reading order.
struct TaskCells {
    QStringList entries;
    QStringList notes;
};

inline TaskCells taskCells(const QString& text, const QString& heading)
{
    TaskCells cells;
    const qsizetype start = text.indexOf(heading);
    if (start < 0)
        return cells;
    qsizetype end = text.indexOf(QStringLiteral("Aufgabe "), start + heading.size());
    const qsizetype solutions = text.indexOf(QStringLiteral("Lösungen"), start);
    if (end < 0 || (solutions >= 0 && solutions < end))
        end = solutions;
    QString part = text.mid(start, end < 0 ? -1 : end - start);
    part = part.mid(part.indexOf(QLatin1Char('\n')) + 1); // past the heading's own numbers
    const QRegularExpression note(
        QStringLiteral("aus\\s*\\(\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*\\)|außerhalb"));
    for (const QRegularExpressionMatch& match : note.globalMatch(part))
        cells.notes << match.captured(0).simplified();
    part.replace(note, QStringLiteral(" "));
    const QRegularExpression entry(QStringLiteral("^(-?\\d+|–)$"));
    for (const QString& word :
        part.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (entry.match(word).hasMatch() && cells.entries.size() < 9)
            cells.entries << word;
    }
    return cells;
}

} // namespace test
