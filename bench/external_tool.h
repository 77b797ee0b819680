#pragma once

// Times another program decoding the same file, its output thrown away: process start included,
// as a shell would time it. For comparisons only; the tools are no dependency of the program.
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <benchmark/benchmark.h>

inline void runTool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        state.SkipWithError("not installed; scripts/install-deps.sh --bench installs it");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(path, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("the tool failed");
            return;
        }
    }
}
