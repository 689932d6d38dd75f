/*
** turvane-check -- what the Turvane boost gauge loads from a table file.
**
** Usage   turvane-check [--table N] [--csv FILE] [--plot FILE.svg] [--quiet] TABLEFILE
**         turvane-check --help | --version
**
** Runs the gauge's own table reader (the same source the module is built
** from) on TABLEFILE, the user's turvane.cfg, and prints for each table the
** file holds (and table 0 always; only table N with --table):
**   - the rows as the gauge stores them: altitude, low- and high-stage boost
**     in inches of mercury exactly as the computation uses them;
**   - the exact text the gauge writes to turvane.dat after loading it on
**     Windows (the Windows run-time rounds an exact tie at one decimal away
**     from zero; the checker does so on every system);
**   - the lamp the panel shows.
** Without the file it shows the built-in table the gauge falls back on.
**
** Warnings go to standard error as FILE:LINE:COLUMN: warning: ..., each
** saying what the gauge does with the text there and what was probably
** meant: headers it does not match, text past the 4095 characters it reads,
** rows past the twelfth, values that wrap or are read only in part, keys it
** does not recognise or takes for a header, rows that break off, bands out
** of order, rows an earlier longer table leaves behind, a stage with no
** boost anywhere, and files it cannot read as text (UTF-16, zero bytes,
** Ctrl-Z).  The user notes (docs/boost.md) explain each with an example.
**
** --csv and --plot give the manifold pressure the gauge writes for table 0
** (or N) from sea level to above the table's top band, under the standard
** atmosphere, in both stages at full and at 60 % throttle, computed by the
** gauge's own computation; empty cells and gaps in the lines are where it
** writes nothing.
**
** Only a regular file is read as TABLEFILE, and of it only the start the
** gauge reads is held; nothing is written but the files asked for, each
** beside its target first and then renamed over it, and never over
** TABLEFILE itself.
**
** Exit    0 no warnings; 1 warnings; 2 the file cannot be read or is not a
**         regular file (a missing file still shows the built-in table), a
**         --csv or --plot file is the table file or cannot be written, or
**         the command line is wrong.
*/
#include <cstdio>

#include "cli/cli.h"
#include "turvane_check/run.h"

namespace {
int Main(int argc, char** argv) { return turvane_check::Run(argc, argv, stdout, stderr); }
}  // namespace

OSTREL_TOOL_MAIN(Main)
