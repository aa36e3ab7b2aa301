// Validates CycloneDX 1.6 JSON documents with CycloneDX's own strict
// validator (its schema, offline): prints each file's verdict, exits 1 when
// one is invalid or unreadable.
//   NODE_PATH=FOLDER/node_modules node validate.js FILE...
'use strict';
const fs = require('fs');
const { Validation } = require('@cyclonedx/cyclonedx-library');

async function main(files) {
  if (files.length === 0) {
    console.error('usage: validate.js FILE...');
    return 2;
  }
  // The version as the library's version names hold it.
  const validator = new Validation.JsonStrictValidator('1.6');
  let failed = 0;
  for (const file of files) {
    let errors;
    try {
      errors = await validator.validate(fs.readFileSync(file, 'utf8'));
    } catch (error) {
      errors = String(error);
    }
    if (errors === null) {
      console.log(`${file}: valid CycloneDX 1.6`);
    } else {
      console.log(`${file}: invalid: ${JSON.stringify(errors)}`);
      failed++;
    }
  }
  return failed ? 1 : 0;
}

main(process.argv.slice(2)).then((status) => { process.exitCode = status; });
