/*
 * Paints a paginated document into a PDF held in memory and then replaces the target file in one
 * step, so a failure while painting leaves an existing file alone. The document is switched to
 * printing geometry only while its pages are painted, and a scope guard puts the old view back on
 * success, early return or exception. The registered exporter wraps this for callers without a Qt
 * application: it makes one, exports, and drops the cached fonts before that application goes.
 */
#include "gui/PdfExport.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/PagePainter.h"
#include "engine/PageParams.h"
#include "platform/AtomicFile.h"
#include "gui/QtCanvas.h"
#include "gui/QtText.h"
#include "services/ColorManager.h"
#include "app/ConvertCommand.h"

namespace qm {

namespace {

constexpr int kPdfResolution = 600;

// The document's view geometry set for a printing resolution, restored on leaving.
class TPrintingZoom {
public:
  // The old values are copied before the body changes them. The page parameters are saved whole
  // because the derived values are recomputed inside them.
  TPrintingZoom(TDocument& doc, int32_t dpi) : FDoc(doc), FZoom(doc.Zoom), FEffective(doc.EffectiveZoom),
        FDpiX(doc.ZoomDpiX), FDpiY(doc.ZoomDpiY), FParams(doc.PageParams) {
    doc.PushStateFlag(dsPrinting, true);
    const int32_t screen = doc.ScreenDpi > 0 ? doc.ScreenDpi : 96;
    // A percentage of the screen resolution: 600 dpi over 96 gives 60000 / 96 = 625. On a 110 dpi
    // screen it is cut to 545, which is why the exact dpi is also stored below.
    doc.Zoom = dpi * 100 / screen;
    doc.EffectiveZoom = doc.Zoom;
    doc.ZoomDpiX = dpi;
    doc.ZoomDpiY = dpi;
    ComputeDerivedPageValues(doc.PageParams, doc.PageMetrics());
  }
  ~TPrintingZoom() {
    FDoc.Zoom = FZoom;
    FDoc.EffectiveZoom = FEffective;
    FDoc.ZoomDpiX = FDpiX;
    FDoc.ZoomDpiY = FDpiY;
    FDoc.PageParams = FParams;
    // Takes off the one flag pushed by the constructor; the two must stay paired.
    FDoc.PopDocStateFlags(1);
  }
  TPrintingZoom(const TPrintingZoom&) = delete;
  TPrintingZoom& operator=(const TPrintingZoom&) = delete;

private:
  TDocument& FDoc;
  int32_t FZoom, FEffective, FDpiX, FDpiY;
  TPageParams FParams;
};

TColorPalette PrintPalette() {
  if (TColorManager* cm = TColorManager::Instance()) return cm->PrintPalette();
  TColorScheme scheme;
  scheme.Colors[ceAutoText] = 0;  // black
  return TColorPalette(scheme, FixedSystemColors());
}

unsigned NewFileMode() {
  // The mask can be read only by setting it, so it is zero for a moment in the whole process and
  // then put back. A mask of 022 gives mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// A command-line tool prints only its own messages: Qt's notes about its set-up (a missing runtime
// folder, fonts...) are dropped; only its critical errors reach standard error.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "quillmar: %s\n", qUtf8Printable(message));
}

// Converting needs no display: without an application one is made for the call, on the
// offscreen platform unless QT_QPA_PLATFORM names another.
std::unique_ptr<QGuiApplication> GuiApplicationForCall() {
  // Null means an application already exists, which also tells the caller to keep the cached
  // fonts.
  if (QCoreApplication::instance()) return nullptr;
  qInstallMessageHandler(QuietQtMessages);
  // Must be set before the application is constructed, since the platform is chosen there.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps referring to argc and argv for as long as it lives, hence the statics.
  static int argc = 1;
  static char name[] = "quillmar";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

bool ExportPdf(TDocument& doc, const std::string& path, std::string& error) {
  try {
    doc.PaginateAll();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter writer(&buffer);
      writer.setResolution(kPdfResolution);
      writer.setCreator(QStringLiteral("Quillmar"));
      writer.setTitle(FromAnsi(doc.Info.Properties.Title));
      const TPageParams& pp = doc.PageParams;
      // Page sizes are in twentieths of a point: a width of 12240 becomes 612 points, or 5100
      // units at 600 dpi.
      const QPageSize size(QSizeF(pp.PageWidth / 20.0, pp.PageHeight / 20.0), QPageSize::Point, QString(),
                           QPageSize::ExactMatch);
      writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
      TPrintingZoom zoom(doc, writer.resolution());
      const TColorPalette palette = PrintPalette();
      QPainter painter;
      if (!painter.begin(&writer)) {
        error = "cannot start the PDF writer";
        return false;
      }
      TQtCanvas canvas(painter, true);
      TPaintContext ctx;
      ctx.Printing = true;
      ctx.Palette = &palette;
      ctx.Options.MarginBorders = false;
      // Read after the zoom is set, because the guard has just recomputed the derived page values.
      ctx.PageRect = {0, 0, doc.PageParams.PageWidthView, doc.PageParams.PageHeightView};
      for (int32_t i = 0; i < doc.PageCount(); ++i) {
        // The writer starts with its first page open; a call for page 0 would leave a blank sheet
        // in front.
        if (i > 0) writer.newPage();
        PaintPage(canvas, doc, doc.GetPages(i), ctx);
      }
      // Ending the painter completes the PDF in the buffer, so it has to come before the data is
      // read.
      painter.end();
    }
    const QByteArray& data = buffer.data();
    if (!ReplaceFileAtomically(path, std::string_view(data.constData(), static_cast<size_t>(data.size())),
                               NewFileMode())) {
      error = "cannot write \"" + path + "\"";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void RegisterPdfExport() {
  SetPdfExporter([](TDocument& doc, const std::string& path, std::string& error) {
    const std::unique_ptr<QGuiApplication> app = GuiApplicationForCall();
    const bool ok = ExportPdf(doc, path, error);
    // Runs while the application still exists; it is destroyed when this lambda returns.
    if (app) TQtCanvas::ReleaseFonts();
    return ok;
  });
}

}  // namespace qm
