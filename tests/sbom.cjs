// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// Validates a CycloneDX SBOM with the CycloneDX project's own library,
// strictly, against CycloneDX 1.6, then prints what it says in lines that a
// shell test can read:
//   application NAME VERSION SHA256
//   component NAME VERSION LINKING MEMBERS LICENCE...
//   file PATH COMPONENT
// Usage: node sbom.cjs FILE (the modules are found through NODE_PATH).
'use strict'
const fs = require('fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')

async function main (file) {
  const text = fs.readFileSync(file, 'utf8')
  const errors = await new Validation.JsonStrictValidator('1.6').validate(text)
  if (errors !== null) {
    console.error(JSON.stringify(errors, null, 2))
    process.exit(1)
  }
  console.log('valid CycloneDX 1.6 JSON (JsonStrictValidator)')
  const bom = JSON.parse(text)
  const app = bom.metadata.component
  console.log(['application', app.name, app.version, app.hashes[0].content].join(' '))
  for (const component of bom.components) {
    const prop = (name) => component.properties.filter((p) => p.name === `num_comps:${name}`).map((p) => p.value)
    const files = prop('linked-file')
    const members = files.reduce((n, f) => n + (Number((f.match(/: (\d+) archive members$/) || [0, 0])[1])), 0)
    const licence = (component.licenses || []).map((l) => l.expression || l.license.id).join(' AND ')
    console.log(['component', component.name, component.version || '-', prop('linking')[0], members, licence || '-'].join(' '))
    for (const f of files) console.log(['file', f.replace(/: .*/, ''), component.name].join(' '))
  }
}

main(process.argv[2]).catch((e) => { console.error(e); process.exit(1) })
