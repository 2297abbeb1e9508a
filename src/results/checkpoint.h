// The checkpoint of the run in progress, and the recovery of an interrupted
// run at the next start.
//
// In every pause between screens the whole results record goes to
// "results-checkpoint.bin" in the folder the run started in, written to
// "results-checkpoint.tmp" first and moved over the previous checkpoint in
// one step, so that a crash or a power cut at any moment leaves the previous
// or the new checkpoint whole. The record is stored as it stands; its end
// tick stays 0, which only the final save stamps. A run that ends by the
// final save, or on purpose, deletes its checkpoint; one that is killed or
// loses power leaves it, and the next start in that folder appends it to
// "results-interrupted.bin" (the format of "results.bin") before the selector
// shows.
//
// Nothing here is ever shown to the participant: a checkpoint that cannot be
// written leaves the run as it would have been without one.
#pragma once

inline constexpr char kCheckpointName[] = "results-checkpoint.bin";
inline constexpr char kCheckpointTempName[] = "results-checkpoint.tmp";
inline constexpr char kInterruptedName[] = "results-interrupted.bin";
// Held open, shared with no one, by the run whose checkpoint is in the folder;
// the system closes it when the process ends, however it ends.
inline constexpr char kCheckpointLockName[] = "results-checkpoint.lock";
// A checkpoint that is not one whole record, kept aside for a person to look at.
inline constexpr char kDamagedCheckpointName[] = "results-checkpoint.damaged";

// At start-up, before the first screen: remembers the current directory as
// the start folder and recovers a checkpoint that an interrupted run left
// there. A checkpoint that cannot be recovered stays where it is, and this
// run then writes none, so that the next start finds it unchanged.
void RecoverInterruptedRun();

// In the pause between screens, once the next tick is armed: writes the
// record to the checkpoint.
void SaveCheckpoint();

// The run ends on purpose, or its results files hold it whole: its
// checkpoint is deleted and no more are written.
void DiscardCheckpoint();

// The main window is going away: the folder is given free for another run.
// A checkpoint left by a run that did not end on purpose stays.
void ReleaseCheckpointFolder();
