#pragma once
// The turns of programs. At most a bounded number of programs run at once
// (the setting "maxPrograms" of section OPTIONS, by default four for each
// processor the server may run on); the requests beyond it wait in arrival
// order for a running program to end, and beyond the waiting room they are
// refused. A program counts from its start until its end is seen, not while
// its output is still on the way to a slow client.
//
// The turns hold no reference of their own: a waiting connection keeps the
// reference of its pending answer, and leaves the line when its client goes.
// Loop thread only.

#include <cstddef>
#include <string>

class CCgiClient;

// Waiting requests at most, unless a test asks for another room.
constexpr size_t kCgiWaitingRoom = 4096;

// The number of programs allowed at once for the text of the setting: the
// setting when it is a positive number, else four per processor.
int CgiProgramLimit(const std::string& setting);

// A program may start now: a turn is free under the limit read at this
// launch, and nobody waits for one. The limit is kept for the turns that
// programs' ends give out.
bool CgiTurnFree(int limit);
// Puts the connection at the end of the line; false when the room is full.
bool CgiWaitForTurn(CCgiClient* pClient);
// Takes a connection whose client has gone out of the line.
void CgiLeaveLine(CCgiClient* pClient);

// A program has started, or has been seen to end (or failed to start after
// it was counted). An end gives the turn to the connections waiting first.
void CgiProgramStarted();
void CgiProgramEnded();

int CgiProgramsRunning();
size_t CgiWaitingCount();
// For tests: the room of the line.
void SetCgiWaitingRoom(size_t room);
