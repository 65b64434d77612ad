#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "files/OutputTarget.h"

namespace veldran {

// Writes one output file of a program (a picture, a table, values) to what
// its path names at the moment of writing:
//
//   "-", or one of our  written straight into, where the descriptor stands
//   own descriptors     (appending where it appends); see OutputTarget;
//   nothing yet, or a   a new file beside it takes the bytes, is synced and
//   regular file        renamed over it in one step: the reader finds the
//                       old file or the whole new one, never a part. An
//                       existing file's permission bits are kept, and one
//                       this user may not write is refused, as the shell's
//                       > refuses it. A temporary file that cannot be made
//                       is said so: "no temporary file can be made in
//                       FOLDER: REASON";
//   a symbolic link     followed through every level to the file it names
//                       (a dangling link to the file it would name), which
//                       is then replaced as above, beside itself; the link
//                       stays as it is;
//   a character device, written straight into, nothing created or renamed.
//   a named pipe or a   A pipe with no reader is refused at once (ENXIO)
//   socket              rather than waited on;
//   anything else       refused: a directory with EISDIR.
//
// A pipe whose reader has gone gives EPIPE, not SIGPIPE: the signal is held
// back while the bytes are written, so the program lives to report it.
// Returns an empty string on success, else the reason for a message
// "cannot write PATH: REASON": the system's words for a call that failed, a
// sentence of its own for a target it refuses or a pipe nobody reads.
//
// Every program's output files go through here (veldran-snapshot's picture
// and values, and any later table or plot), so that "-", links, devices and
// pipes mean the same everywhere.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

// The bytes of a file made piece by piece as they are written: the function
// hands each piece, in order, to the sink it is given. Written as above,
// the file whole or not at all; a piece that cannot be written ends the
// writing (the pieces after it go nowhere) and its reason comes back. The
// memory is a piece's, however long the file.
using PieceSink = std::function<void(std::string_view)>;
using BytePieces = std::function<void(const PieceSink&)>;
std::string WriteOutputFile(const std::string& path, const BytePieces& bytes);

// What writing the path would meet now, found without writing there, each
// kind as WriteOutputFile will write it: a new or regular file must be
// writable by this user and the temporary file beside it must be possible
// (one is made and removed at once); a device, named pipe or socket must be
// writable by this user (a pipe is never opened here: that would wait for
// a reader, or take the one there is); one of our descriptors must be open
// for writing; anything else is refused. Empty when nothing stands in the
// way, else the reason, as WriteOutputFile would give it. For a program
// that works long before it writes: it asks first, and refuses at once.
std::string OutputFileRefusal(const std::string& path);

// Removes the temporary files this process is writing at this moment. Safe
// in a signal handler: for one that ends the process, so that no temporary
// file outlives it.
void RemoveTemporaryOutputFiles();

// Writes one output file as WriteOutputFile does; on failure says
// "PROGRAM: cannot write PATH: REASON" on standard error.
bool WriteOutputOrSay(std::string_view program, const std::string& path, std::string_view bytes);
bool WriteOutputOrSay(std::string_view program, const std::string& path, const BytePieces& bytes);

}  // namespace veldran
