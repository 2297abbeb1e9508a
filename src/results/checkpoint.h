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
// shows, or completes its final save if that had begun. checkpoint.cpp says
// how every step can be cut short without a run counted twice or lost.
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
// The names a run uses while a saved run's checkpoint under the first names
// cannot be deleted, or goes on under once its checkpoint under the first
// cannot be replaced (another program holds it).
inline constexpr char kSecondCheckpointName[] = "results-checkpoint-2.bin";
inline constexpr char kSecondCheckpointTempName[] = "results-checkpoint-2.tmp";
inline constexpr char kSecondDamagedCheckpointName[] = "results-checkpoint-2.damaged";

// At start-up, before the first screen, in the folder the run starts in:
// takes the folder's lock and recovers the checkpoints an interrupted run
// left there. A checkpoint that cannot be recovered stays where it is, and
// this run then writes none, so that the next start finds it unchanged.
void RecoverInterruptedRun();

// Once the main window is there, before the first screen: if this run will
// write no checkpoint, one box tells the experimenter why and what to do.
void WarnIfRunUnprotected();

// In the pause between screens, once the next tick is armed: writes the
// record to the checkpoint.
void SaveCheckpoint();

// The final save begins: the checkpoint takes the record with its end tick.
void SaveFinalCheckpoint();

// The run ends on purpose, or its results files hold it whole: its
// checkpoint is deleted and no more are written. The current directory must
// be the start folder again.
void DiscardCheckpoint();

// The main window is going away: the folder is given free for another run.
// A checkpoint left by a run that did not end on purpose stays.
void ReleaseCheckpointFolder();
