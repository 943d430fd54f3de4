// Validates CycloneDX 1.5 JSON documents against the schema, strictly (no
// properties beyond the schema's), with the CycloneDX JavaScript library's
// own validator. Prints one line per file; exits 1 when any is invalid.
//
//   node validate.cjs FILE...
'use strict'
const fs = require('node:fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')

// The schema version, as the library names its versions.
const schemaVersion = '1.5'

async function main (files) {
  const validator = new Validation.JsonStrictValidator(schemaVersion)
  let invalid = 0
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8')
    const errors = await validator.validate(text)
    if (errors === null) {
      console.log(`valid CycloneDX 1.5: ${file}`)
    } else {
      invalid++
      console.log(`INVALID CycloneDX 1.5: ${file}`)
      console.log(JSON.stringify(errors, null, 2))
    }
  }
  return invalid === 0 ? 0 : 1
}

if (process.argv.length < 3) {
  console.error('usage: node validate.cjs FILE...')
  process.exit(2)
}
main(process.argv.slice(2)).then(code => { process.exitCode = code }, error => {
  console.error(error)
  process.exitCode = 2
})
