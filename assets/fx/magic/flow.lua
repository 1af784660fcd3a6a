-- The magic running through the board: motes that travel each active
-- stretch from where the flow enters it to where it leaves, in one of the
-- colours the stretch allows, with a little sideways shimmer. The tab sets
-- gActive to the number of stretches; more stretches, more motes.
gActive = 0
pStart = Allocate(2)
pEnd = Allocate(2)
pAge = Allocate(1)
pTint = Allocate(1)
SetNumParticles(900)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

-- dPointOne first: it picks the stretch the other values describe.
pStart:Init(dPointOne + dOffsetOne + fRange(Vec2(-1.5, -1.5), Vec2(1.5, 1.5)))
pEnd:Init(dPointTwo + dOffsetTwo + fRange(Vec2(-1.5, -1.5), Vec2(1.5, 1.5)))
pTint:Init(fRange(dColorCountMin, dColorCountMax + 0.999) + 1)
pColor:Init(GetValueFromIndex(pTint, Color(0.45, 1, 0.5, 1), Color(0.8, 0.92, 1, 1), Color(0.3, 0.6, 1, 1),
                              Color(1, 0.5, 0.2, 1), Color(0.75, 0.45, 1, 1)))
pScale:Init(fRange(0.3, 0.55))

pAge:Anim(pAge + fAge())
pPosition:Anim(fFade(pAge, pStart, 700, pEnd))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 120, 0.9, 430, 0.9, 150, 0) * dAlpha))
Anim(fExpire(fLess(700, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive > 0 then CreateParticles(rate(6 + gActive * 7, seconds * 1000)) end
end
