/*
** The panel configuration file (panel.cfg): one reader for every tool, the
** layout of a window from it, the checks of that layout, and the writer that
** puts a changed list of gauges back into the file.
**
**   formats::PanelFile file = formats::ReadPanelFile("panel.cfg");     // PanelError naming file:line
**   formats::PanelWindow window = formats::ReadPanelWindow(file, 0);     // [Window00]
**   ... load and start window.gauges[i].name, fill a PanelGaugeSize for each ...
**   formats::PanelLayout layout = formats::LayOutPanelWindow(file, window, bitmap, sizes);
**   std::vector<formats::PanelCheck> checks = formats::CheckPanelLayout(file, window, layout, sizes, modules);
**   std::string bytes = formats::WritePanelWindow(file, window, new_gauges);
**   formats::PanelWritten saved = formats::WrittenPanelWindow(file, window, new_gauges);   // and the window in it
**
** The reader, the layout and its checks are in panel_config.cpp, the writer
** in panel_writer.cpp, the line rules both keep in panel_lines.h.
**
** The file as the simulator reads it: sections "[Name]", a section name and
** a key in any letter case; "key=value" lines; "//" starts a comment to the
** end of the line; line ends CR LF or LF; spaces and tabs around names,
** values and the commas between fields.  A window is a section [WindowNN]
** with file= (its background bitmap, beside the panel.cfg), size_mm= (its
** width in millimetres, optionally ",height") and gaugeNN=NAME,X,Y[,WIDTH]
** lines; its title is the WindowNN key of [Window Titles].  A NAME may carry
** "!gauge name" after the module's file name; the file name is what counts.
**
** The reader keeps every byte of the file.  What it does not understand in
** a line (text after a section's "]", a line that is neither a section, a
** key nor a comment, fields after a gauge's width, a size_mm with a third
** field) is kept as it is and reported in `notes`, with its line.
**
** Only a regular file is read (cli::ReadRegularFile): anything else (a
** folder, a named pipe, never waited on, a device, a loop of links) is a
** cli::FileRefused, a file that cannot be read or is over kPanelFileLimit
** bytes a cli::Error, each naming the file.
**
** What it refuses, with a PanelError "<file>:<line>: <reason>" (the line
** left out when the file as a whole is at fault):
**   - a NUL byte in the file (not a text file), a file over kPanelFileLimit;
**   - in the window read: a gauge line without name, x and y, a number that
**     is not one, or out of its range: x and y in [-kPanelMaxCoordinate,
**     kPanelMaxCoordinate], a width in [0, kPanelMaxSide] (0: none given),
**     size_mm in [kPanelMinSizeMm, kPanelMaxSide] (NaN and infinities are
**     not numbers); a gauge number over 99 (so at most kPanelMaxGauges
**     gauges a window, the file's own numbering) or given twice; a name
**     longer than kPanelMaxName bytes.
** The layout refuses a window (its bitmap, or its size_mm without one) over
** kPanelMaxSide pixels a side or kPanelMaxWindowPixels in all, a gauge drawn
** over kPanelMaxSide a side or kPanelMaxGaugePixels, and gauges over
** kPanelMaxWindowPixels together, naming the line that sets the size.
** Every such product is taken in 64 bits.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct PanelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr uint64_t kPanelFileLimit = 1u << 20;        // bytes of a panel.cfg
inline constexpr int      kPanelMaxGauges = 100;             // gauge00 to gauge99
inline constexpr int      kPanelMaxName = 255;               // bytes of a gauge's name field
inline constexpr int      kPanelMaxCoordinate = 16384;       // |x|, |y| in pixels
inline constexpr int      kPanelMaxSide = 8192;              // pixels a side, window or gauge
inline constexpr double   kPanelMinSizeMm = 1;
inline constexpr int64_t  kPanelMaxWindowPixels = 1 << 24;   // 4096 x 4096
inline constexpr int64_t  kPanelMaxGaugePixels = 1 << 22;    // 2048 x 2048

// Something the reader kept without understanding it, or a finding about a
// layout; line is 1-based, 0 for the file as a whole.
struct PanelNote {
  int         line = 0;
  std::string text;
};

// A line of the file: where its bytes lie in PanelFile::bytes.
struct PanelLine {
  size_t begin = 0, length = 0;   // the line without its line end
  size_t end_length = 0;          // 2 for CR LF, 1 for LF, 0 for the last line without one
  int    section = -1;            // index in PanelFile::sections; -1 before the first
};

struct PanelSection {
  std::string name;               // between the brackets, trimmed, in lower case
  size_t      header = 0;         // index of its header line
  size_t      end = 0;            // one past its last line
};

struct PanelFile {
  std::string               path;       // as given, for messages
  std::string               bytes;      // the whole file
  std::vector<PanelLine>    lines;
  std::vector<PanelSection> sections;
  std::vector<PanelNote>    notes;      // what was kept without being understood
  std::string               line_end;   // the file's first line end; CR LF when it has none
  bool                      exists = true;   // false: an empty model of a file yet to be made

  std::string_view Text(size_t line) const { return std::string_view(bytes).substr(lines[line].begin, lines[line].length); }
  // The section of that name (lower case, e.g. "window00"), or -1.
  int Find(std::string_view name) const;
  std::string At(size_t line, const std::string& what) const;   // "<path>:<line + 1>: <what>"
};

// Reads the file: cli::FileRefused, cli::Error or PanelError as above.  A
// file that does not exist is a cli::Error too; EmptyPanelFile stands for one.
PanelFile ReadPanelFile(const std::string& path);
// The same, on bytes already read (the fuzz targets and the tests).
PanelFile ParsePanelFile(const std::string& path, std::string bytes);
// The model of a file that does not exist yet, to write a new window into.
PanelFile EmptyPanelFile(const std::string& path);
// ReadPanelFile, or EmptyPanelFile when nothing is at path (a link to
// nothing too: the save makes the file it names).  What is there and is not
// a regular file is refused as ReadPanelFile refuses it, in both builds.
PanelFile ReadPanelFileOrNew(const std::string& path);

struct PanelGauge {
  int         number = 0;         // NN of gaugeNN
  std::string name;               // the module's file name without its suffix
  int         x = 0, y = 0;
  int         width = 0;          // 0: not given
  size_t      line = 0;           // index in PanelFile::lines
};

struct PanelWindow {
  int         number = 0;
  int         section = -1;       // index in PanelFile::sections; -1 when the file has none
  std::string title;              // from [Window Titles]; "" when it has none
  std::string bitmap;             // file=, as written; "" when not given
  double      size_mm = 0;        // 0: not given
  double      height_mm = 0;      // size_mm's second field; 0: not given
  int         bitmap_line = 0, size_line = 0;   // 1-based; 0: not given
  std::vector<PanelGauge> gauges; // by their numbers
  std::vector<PanelNote>  notes;  // the file's notes within this window
};

// The window [WindowNN] of the file, checked as the header says.  A window
// the file lacks is a PanelError, unless `may_be_new`: then an empty window
// (section -1) to be written as a new one.
PanelWindow ReadPanelWindow(const PanelFile& file, int window, bool may_be_new = false);

// ---- the layout -----------------------------------------------------------------

// What a gauge's module tells once it has started; a gauge whose module is
// missing or failed has known == false and stands as a 120-pixel square.
struct PanelGaugeSize {
  bool   known = false;
  bool   missing = false;          // no module file of that name
  int    width = 0;                // its root image, in gauge pixels
  double width_mm = 0;             // its own width in millimetres
  int    bx = 0, by = 0, bw = 120, bh = 120;   // where it draws, gauge pixels
  std::vector<std::string> registers;   // named variables it registered
  std::vector<std::string> reads;       // named variables it bound
};

struct PanelPlacement {
  double scale = 1;                // panel pixels per gauge pixel
  int    x = 0, y = 0;             // its root image's corner, as in the file
  int    px = 0, py = 0, pw = 0, ph = 0;   // the picture on the panel
};

struct PanelLayout {
  int         width = 0, height = 0;   // the window, in pixels
  bool        from_bitmap = false;     // its size is its bitmap's
  double      pixels_per_mm = 0;       // 0: unknown (no size_mm)
  std::string notice;                  // why the window is laid out as it is ("" when by its bitmap)
  std::vector<PanelPlacement> gauges;  // as PanelWindow::gauges
};

// The bitmap as read: its size, or why it could not be read.
struct PanelBitmap {
  std::string path;                 // the full path looked for
  int         width = 0, height = 0;  // 0 x 0: not read
  std::string error;
};

// Where the bitmap of a window is looked for: beside the panel.cfg.
std::string PanelBitmapPath(const PanelFile& file, const PanelWindow& window);

// Lays the window out: by its bitmap's pixels when it was read, else at one
// pixel per millimetre of size_mm (its height that of size_mm's second field,
// or as far down as the gauges reach), with a notice naming the bitmap's
// path.  A gauge without a width is as wide as its width in millimetres at
// the window's pixels per millimetre, or at its own size without size_mm.
// What it refuses names the path of `file` and the lines of `window` (the
// lines a save writes, for a window a writer told).
PanelLayout LayOutPanelWindow(const PanelFile& file, const PanelWindow& window, const PanelBitmap& bitmap,
                              const std::vector<PanelGaugeSize>& sizes);

// A layout check: what kind, the gauges it is about (indices), the text.
struct PanelCheck {
  std::string      kind;       // "overlap", "outside", "missing", "order"
  std::vector<int> gauges;
  int              line = 0;   // 1-based line of the first gauge named
  std::string      text;
};

// The checks of a layout: gauges that overlap (their pictures share a
// pixel), that reach outside the window, missing modules with the nearest
// name in `modules` (the module folder's, without suffix), and a gauge that
// reads a named variable listed before the gauge that registers it.
std::vector<PanelCheck> CheckPanelLayout(const PanelFile& file, const PanelWindow& window,
                                         const PanelLayout& layout, const std::vector<PanelGaugeSize>& sizes,
                                         const std::vector<std::string>& modules);

// The edit distance of two names (ASCII letters compared without case).
size_t NameDistance(std::string_view a, std::string_view b);

// ---- the writer -------------------------------------------------------------------

// A gauge of the new list: from the window's gauge `source` (an index into
// PanelWindow::gauges), or new (-1).
struct PanelGaugeEdit {
  int         source = -1;
  std::string name;
  int         x = 0, y = 0;
  std::optional<int> width;        // none: the line's own width, if it had one
};

// For a window the file does not have yet: its title, bitmap and size_mm
// (with its height when height_mm > 0).  For a window the file has, a
// size_mm > 0 replaces its size_mm line (or adds one after its header); the
// title and bitmap are not used.
struct PanelNewWindow {
  std::string title, bitmap;
  double      size_mm = 0;
  double      height_mm = 0;
};

// What a save writes: the file's bytes, and the window in them as the
// reader reads it (ReadPanelWindow of those bytes), told by the writer as it
// writes the lines, with no reading of them: its number, section, title,
// bitmap and size_mm with their lines, and its gauges, each with its number,
// name, x, y, width and line; with each gauge's line as written.  The
// window's notes are not told (left empty): what the reader kept unread is
// the file's as read.
struct PanelWritten {
  std::string              bytes;
  PanelWindow              window;
  std::vector<std::string> lines;   // each gauge's line without its line end, as window.gauges
};

// The file's bytes with the window's gauge lines made the list given; every
// other byte as it was.  The gauges keep their numbers while the list keeps
// their order and only adds at its end; otherwise they are numbered from
// gauge00 in the list's order.  A line whose gauge did not change keeps its
// bytes.  A window the file lacks is added at its end, its title in [Window
// Titles].  PanelError for what the reader would refuse of what it writes:
// a list that breaks its limits, a size_mm out of range, a title or bitmap
// with a control character, a file over kPanelFileLimit.
PanelWritten WrittenPanelWindow(const PanelFile& file, const PanelWindow& window,
                                const std::vector<PanelGaugeEdit>& gauges, const PanelNewWindow& fresh = {});
// The same, its bytes only.
std::string WritePanelWindow(const PanelFile& file, const PanelWindow& window,
                             const std::vector<PanelGaugeEdit>& gauges, const PanelNewWindow& fresh = {});

}  // namespace formats
