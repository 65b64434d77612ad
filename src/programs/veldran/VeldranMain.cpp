// veldran: simulates the 12-carrier differential-PSK modem on the settings
// in VELDRAN.txt (or the file --settings names) and shows what it sends and
// receives; its keys draw the next run, re-read the settings and save the
// picture.
#include "veldran/Program.h"

int main(int argc, char** argv) {
  veldran::ProgramHooks noHooks;
  return veldran::ProgramMain(argc, argv, noHooks);
}
