// What a failed MCP call says first when it fails below HTTP. Node prints a
// fetch failure as a long stack whose cause (refused, reset, closed by the
// other side) comes last, and a test log shows only its first lines; these
// put the cause on the first line, where a reader of a failed run looks.

export function describeError(error) {
  const parts = [];
  for (let e = error, depth = 0; e && depth < 4; e = e.cause, depth += 1) {
    const code = e.code ? ` [${e.code}]` : '';
    parts.push(`${e.name ?? 'Error'}: ${e.message ?? String(e)}${code}`);
  }
  return parts.join(' <- ');
}

// True for a connection that failed before any answer came: refused, reset
// or closed without a response. Only such a failure of a request that
// changes nothing may be tried again.
export function isTransportFailure(error) {
  for (let e = error, depth = 0; e && depth < 4; e = e.cause, depth += 1) {
    if (['ECONNREFUSED', 'ECONNRESET', 'EPIPE', 'UND_ERR_SOCKET'].includes(e.code)) return true;
  }
  return false;
}

export function reportFailuresOnFirstLine(label) {
  const report = (error) => {
    console.error(`${label}: ${describeError(error)}`);
    if (error?.stack) console.error(error.stack);
    process.exit(1);
  };
  process.on('uncaughtException', report);
  process.on('unhandledRejection', report);
}
