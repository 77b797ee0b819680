#pragma once

#include "app/toolwindow.h"
#include "image/bitmap.h"
#include "model/listeners.h"
#include "ops/measure.h"

#include <QWidget>
#include <array>
#include <optional>

class LatestJob;
class Model;
class QCheckBox;
class QPushButton;
class QTableWidget;
class HistogrammPlot;

// The distributions the Histogramm shows: of the view ("nachher") and of sicherung ("vorher"),
// with the pictures they were counted from; and the threshold T where a threshold made the view
// (the one given, or the one Otsu found on the picture it read).
struct HistogrammCounts {
    TBitmap vorherPicture;
    TBitmap nachherPicture;
    Histogram vorher;
    Histogram nachher;
    std::optional<int> schwelle;
};

// The tool window "Histogramm": 256 bins of red, green, blue and brightness of the view, drawn
// filled, over the same of sicherung drawn as outlines, with each channel's statistics.
class Histogramm : public ToolWindow {
    Q_OBJECT

public:
    explicit Histogramm(Model& model);
    ~Histogramm() override;

    static const ToolWindowKeys keys;

    const HistogrammCounts& counts() const { return m_counts; }
    // The label of the mark on the brightness axis after a threshold, "T = 97"; empty when the
    // view was made otherwise.
    QString schwelleText() const;
    // False while the newest change of the model is still being counted.
    bool upToDate() const;
    bool channelShown(HistogramChannel channel) const;
    void setChannelShown(HistogramChannel channel, bool shown);
    bool logarithmic() const;
    void setLogarithmic(bool on);
    // The view's counts as "Kopieren" puts them on the clipboard: a header line, then one line
    // "v;r;g;b;h" for each value v, separated by semicolons for a spreadsheet.
    QString countsText() const;
    void copy();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void modelChanged();
    void install(HistogrammCounts counts);
    void updateStatistics();

    Model& m_model;
    Listeners::Subscription m_modelListener;
    LatestJob* m_job = nullptr;
    HistogrammCounts m_counts;
    bool m_stale = true; // changes came while hidden

    HistogrammPlot* m_plot = nullptr;
    std::array<QCheckBox*, kHistogramChannels> m_channels {};
    QCheckBox* m_logarithmic = nullptr;
    QTableWidget* m_statistics = nullptr;
    QPushButton* m_kopieren = nullptr;
};
