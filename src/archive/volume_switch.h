// Moving from one volume of a split archive to the next: the data stream calls it
// when an entry's packed data in this volume is used up and the entry goes on,
// the extraction driver at an end block that announces another volume.
#pragma once

class ArchiveReader;
class UnpackIo;

// Closes the reader's volume, opens the next one (asking the user when it is
// missing), checks it and reads its first block, or with a split entry the
// entry's continuation. With a stream, its counters are set up for the new
// piece. False after "The required volume is absent": the reader then holds the
// previous volume again at its old position. False too when the next volume's
// encrypted headers fail (reported, code 3): the reader is then closed. A next
// volume that is no archive ends the run (code 2).
bool SwitchVolume(ArchiveReader& reader, UnpackIo* stream);

// The stream's volume-switch hook (UnpackIo::setVolumeSwitch); context is the reader.
bool SwitchVolumeForStream(UnpackIo& stream, void* reader);
