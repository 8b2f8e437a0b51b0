/* Optional extension of the tuner-access library.
 *
 * The vendor interface cannot report progress during the blocking AirScan call, stop it, or
 * say why a call failed. The project's own tuner libraries export these functions in
 * addition; the program looks them up at run time and behaves exactly as without them when a
 * library lacks them.
 */
#ifndef STREAMREADEREXT_H
#define STREAMREADEREXT_H

#include "tuner/StreamReader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called by a running AirScan on the calling thread after each step, with the frequency the
 * step reached, in kHz. */
typedef void (*AirScanProgressCallback)(uint32_t frequencyKHz);

/* Installs the progress callback for the AirScan calls that follow (null: none). */
STREAMREADER_API void SRX_SetAirScanProgress(AirScanProgressCallback callback);
/* Makes a running AirScan return after its current step, successfully, with what it found. */
STREAMREADER_API void SRX_AbortAirScan(void);
/* Text of the last failure of this library ("" when none), valid until the next call. */
STREAMREADER_API const char* SRX_LastError(void);

#ifdef __cplusplus
}
#endif

#endif
