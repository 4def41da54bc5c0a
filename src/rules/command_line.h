// What the program's command line asks for: the mode its first argument picks and the options
// of that mode, or the refusal of a command line that asks for something the program does not
// take. Plain standard C++, so that every command line can be tried in a table.
#pragma once

#include <string>
#include <vector>

enum class Mode { Setup, Service, Uninstall };

// The options an unattended run is given in place of typed answers.
struct CommandLineOptions {
  bool quiet = false;          // nothing is read from standard input and nothing waits for Enter
  std::wstring codeFile;       // setup: the file whose first line is the setup code
  std::wstring address;        // setup: the server's address
  std::wstring releaseFolder;  // setup: a folder that holds the release in place of the vendor's site
  bool deleteData = false;     // the uninstall: the data goes too
};

struct ParsedCommandLine {
  Mode mode = Mode::Setup;
  CommandLineOptions options;
  std::wstring refusal;  // empty when the command line is taken; else the whole message
};

// arguments are those after the program's own name. "service" and "uninstall" count only as
// the first argument, written exactly so; the service mode takes no options and looks at nothing
// after its word, since only the service manager starts it. In the other modes options may come
// in any order, each at most once, and an option's value is the next argument whatever it holds.
// A lone first word that is no mode and no option still means setup.
ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments);
