// Validates binary glTF files with the validator module given first; prints each file's counts
// and issues, and exits with 1 when any file has an error or a warning. Called by validate-models.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const [validatorPath, ...files] = process.argv.slice(2);
const validator = createRequire(import.meta.url)(validatorPath);

let failed = false;
for (const file of files) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), { uri: file });
  const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
  console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints`);
  for (const m of messages) console.log(`  ${["error", "warning", "info", "hint"][m.severity]} ${m.code} ${m.pointer ?? ""}: ${m.message}`);
  if (numErrors > 0 || numWarnings > 0) failed = true;
}
process.exit(failed ? 1 : 0);
